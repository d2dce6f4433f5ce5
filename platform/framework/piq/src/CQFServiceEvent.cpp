/*
 * Reads and writes the service event header as five fields in a fixed order: the two address
 * parts, the id, the result type and the sequence number. Request and response events downcast
 * through a castToPtr chain. Each level answers only for its own class ID and otherwise asks its
 * parent, and the base answers null. Response headers carry an implementation version after the
 * base fields, but only when the id equals kQFUpdateIdImplementationVersion. The QFComponentEvents
 * helpers are the PIQ serializer and factory used when an import names none of its own.
 */
#include "piq/CQFServiceEvent.h"

// The field order must match read() below exactly, since the stream carries no field tags.
void SQFServiceEventHeader::write(IQFOStream& out) const {
    out.write(mAddress.mFirst);
    out.write(mAddress.mSecond);
    out.write(mId);
    out.write(mResultType);
    out.write(mSequenceNumber);
}

void SQFServiceEventHeader::read(IQFIStream& in) {
    in.read(mAddress.mFirst);
    in.read(mAddress.mSecond);
    in.read(mId);
    in.read(mResultType);
    in.read(mSequenceNumber);
}

void* CQFServiceEvent::castToPtr(const CQFClassID&) { return nullptr; }

// The id is stored unsigned, so a negative requestId such as -1 arrives as 0xFFFFFFFF; the other
// header fields keep their defaults.
CQFServiceRequestEvent::CQFServiceRequestEvent(const SQFProxyInfo& info, int32_t requestId) {
    mHeader.mAddress = info.mAddress;
    mHeader.mId = static_cast<uint32_t>(requestId);
}

void* CQFServiceRequestEvent::castToPtr(const CQFClassID& id) {
    return id == classID() ? this : CQFServiceEvent::castToPtr(id);
}

void* CQFGenericRequestEvent::castToPtr(const CQFClassID& id) {
    return id == classID() ? this : CQFServiceRequestEvent::castToPtr(id);
}

void* CQFServiceResponseEvent::castToPtr(const CQFClassID& id) {
    return id == classID() ? this : CQFServiceEvent::castToPtr(id);
}

// The copy is addressed to the given target and has mSkipDeletion cleared, even if the original
// had it set.
CQFServiceResponseEvent* CQFServiceResponseEvent::clone(const SQFServiceAddress& address) const {
    auto* copy = new CQFServiceResponseEvent(*this);
    copy->mHeader.mAddress = address;
    copy->mSkipDeletion = false;
    return copy;
}

void CQFServiceResponseEvent::readHeader(IQFIStream& in) {
    CQFServiceEvent::readHeader(in);
    // writeHeader() tests the same id, so both sides agree on whether the three version fields
    // follow.
    if (mHeader.mId != kQFUpdateIdImplementationVersion) return;
    in.read(mImplementationVersion.mMajor);
    in.read(mImplementationVersion.mMinor);
    in.read(mImplementationVersion.mMicro);
}

void CQFServiceResponseEvent::writeHeader(IQFOStream& out) const {
    CQFServiceEvent::writeHeader(out);
    if (mHeader.mId != kQFUpdateIdImplementationVersion) return;
    out.write(mImplementationVersion.mMajor);
    out.write(mImplementationVersion.mMinor);
    out.write(mImplementationVersion.mMicro);
}

namespace QFComponentEvents {

void serializeServiceRequestEventPIQ(CQFPIQOStream& out, CQFServiceRequestEvent& event) {
    // Generic requests put only their header on the wire; every other request writes its full
    // stream.
    if (event.castTo<CQFGenericRequestEvent>()) {
        event.writeHeader(out);
    } else {
        event.writeToStream(out);
    }
}

// The caller owns the returned event. Only the header is read, so the caller must check the
// stream's state afterwards.
CQFServiceResponseEvent* createServiceResponseEventPIQ(CQFPIQIStream& in) {
    auto* event = new CQFServiceResponseEvent;
    event->readHeader(in);
    return event;
}

}  // namespace QFComponentEvents
