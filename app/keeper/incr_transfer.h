#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace keeper {

// The most data one property change may carry on a server whose maximum request is that many 4-byte units.
// Held at 256 KiB, as Qt and GTK do, even where big requests allow more: each chunk is copied by the server.
inline std::size_t PropertyChunkBytes(std::uint32_t maximumRequestUnits)
{
    constexpr std::size_t kChangePropertyHeader = 24;
    // The X protocol guarantees at least 4096 units.
    const std::size_t units = std::clamp<std::uint32_t>(maximumRequestUnits, 4096, 65536);
    return units * 4 - kChangePropertyHeader;
}

// A value sent in pieces (ICCCM INCR): one piece per deletion of the property, then an empty one to end.
class IncrTransfer {
public:
    IncrTransfer(QByteArray data, std::size_t chunkBytes)
        : data_(std::move(data)), chunk_(std::max<std::size_t>(chunkBytes, 1))
    {
    }

    // The next piece; empty once everything went, and the transfer is finished after that empty piece.
    QByteArrayView next()
    {
        const std::size_t left = static_cast<std::size_t>(data_.size()) - sent_;
        const std::size_t n = std::min(left, chunk_);
        const QByteArrayView piece(data_.constData() + sent_, static_cast<qsizetype>(n));
        sent_ += n;
        finished_ = n == 0;
        return piece;
    }
    bool finished() const { return finished_; }
    qsizetype size() const { return data_.size(); }
    const QByteArray& bytes() const { return data_; }

private:
    QByteArray data_;
    std::size_t chunk_;
    std::size_t sent_ = 0;
    bool finished_ = false;
};

}  // namespace keeper
