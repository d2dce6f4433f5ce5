/*
 * A growable byte buffer and a stream that writes and reads it at a moving position. Writes past
 * the end grow the buffer, and reads past the end fail and clear the stream's good flag.
 */
#include "qf/CQFBuffer.h"

CQFBuffer::CQFBuffer(const void* data, size_t count) {
    if (data && count) copyTo(data, count, 0);
}

void CQFBuffer::copyTo(const void* source, size_t count, size_t offset) {
    if (count == 0) return;
    // Grows to offset + count and zero-fills any gap. Writing 4 bytes at offset 10 of a 6-byte
    // buffer gives 14 bytes, with bytes 6 to 9 zero.
    if (offset + count > mBytes.size()) mBytes.resize(offset + count, 0);
    std::memmove(mBytes.data() + offset, source, count);
}

void CQFBuffer::truncate(size_t size) {
    if (size < mBytes.size()) mBytes.resize(size);
}

bool CQFByteStream::setPosition(size_t position) {
    // The end itself is a valid position; writing there appends.
    if (position > mBuffer.getSize()) return false;
    mPosition = position;
    return true;
}

void CQFByteStream::writeBytes(const void* data, size_t count) {
    mBuffer.copyTo(data, count, mPosition);
    mPosition += count;
}

bool CQFByteStream::readBytes(void* target, size_t count) {
    if (count > getRemaining()) {
        mGood = false;
        return false;
    }
    if (count) std::memcpy(target, mBuffer.getData() + mPosition, count);
    mPosition += count;
    return true;
}

void CQFByteStream::alignWrite(size_t alignment) {
    if (alignment < 2) return;
    static const uint8_t zeros[16] = {};
    while (mPosition % alignment) writeBytes(zeros, 1);
}

bool CQFByteStream::alignRead(size_t alignment) {
    if (alignment < 2) return true;
    // Counts the bytes to the next multiple. Position 5 with alignment 4 gives (4 - 1) % 4 = 3;
    // position 8 gives (4 - 0) % 4 = 0.
    const size_t padding = (alignment - mPosition % alignment) % alignment;
    if (padding > getRemaining()) {
        mGood = false;
        return false;
    }
    mPosition += padding;
    return true;
}
