/*
 * Encodes PIQ streams. Scalars are aligned to their own size counted from the buffer start, and
 * bools travel as 32-bit words. Strings are a count that includes a terminating byte, followed by
 * those bytes, and buffers are a size followed by the bytes. Once any step fails, mGood stays
 * false and later reads do nothing. Callers can therefore read a whole sequence and check isGood()
 * once at the end.
 */
#include "piq/QFStreams.h"

bool IQFIStream::readCount(uint32_t& count, size_t minElementBytes) {
    uint32_t value = 0;
    read(value);
    if (!isGood()) return false;
    const size_t perElement = minElementBytes ? minElementBytes : 1;
    // Refuses counts with the top bit set, and counts the remaining bytes could not hold. With 10
    // bytes left and 4 bytes per element, at most 2 are accepted.
    if (static_cast<int32_t>(value) < 0 || value > getRemaining() / perElement) {
        setError();
        return false;
    }
    count = value;
    return true;
}

bool CQFPIQIStream::readRaw(void* target, size_t count) {
    if (!mGood) return false;
    if (!mStream.readBytes(target, count)) mGood = false;
    return mGood;
}

template <class T>
void CQFPIQIStream::readAligned(T& value) {
    if (!mGood) return;
    if (!mStream.alignRead(sizeof value)) {
        mGood = false;
        return;
    }
    // The target changes only on success, so it keeps its prior value after a failure.
    T read{};
    if (readRaw(&read, sizeof read)) value = read;
}

void CQFPIQIStream::read(uint32_t& value) { readAligned(value); }
void CQFPIQIStream::read(int32_t& value) { readAligned(value); }
void CQFPIQIStream::read(uint16_t& value) { readAligned(value); }

void CQFPIQIStream::read(uint8_t& value) {
    uint8_t read = 0;
    if (readRaw(&read, 1)) value = read;
}

void CQFPIQIStream::read(bool& value) {
    uint32_t word = value ? 1 : 0;
    readAligned(word);
    if (mGood) value = word != 0;
}

void CQFPIQIStream::read(CQFString& value) {
    uint32_t count = 0;
    readAligned(count);
    if (!mGood) return;
    // The count is checked against the remaining bytes before anything is allocated.
    if (count > getRemaining()) {
        mGood = false;
        return;
    }
    if (count == 0) {
        value = CQFString();
        return;
    }
    std::vector<char> bytes(count);
    // The count includes the terminator: a count of 5 reads 5 bytes and keeps the first 4.
    if (readRaw(bytes.data(), count)) value = CQFString(bytes.data(), count - 1);
}

void CQFPIQIStream::read(CQFBuffer& value) {
    uint32_t size = 0;
    readAligned(size);
    if (!mGood) return;
    if (size > getRemaining()) {
        mGood = false;
        return;
    }
    CQFBuffer bytes(size);
    // A size of zero yields an empty buffer without reading.
    if (size == 0 || readRaw(bytes.getData(), size)) value = std::move(bytes);
}

void CQFPIQOStream::write(const CQFString& value) {
    // An empty string is written as count 0 with no bytes, which matches the reader.
    if (value.isEmpty()) {
        write(static_cast<uint32_t>(0));
        return;
    }
    // The terminator is written too, so the count is one more than the byte length.
    write(static_cast<uint32_t>(value.getByteLength() + 1));
    mStream.writeBytes(value.getCString(), value.getByteLength() + 1);
}

void CQFPIQOStream::write(const CQFBuffer& value) {
    write(static_cast<uint32_t>(value.getSize()));
    if (value.getSize()) mStream.writeBytes(value.getData(), value.getSize());
}
