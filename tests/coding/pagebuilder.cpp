/*
 * Collects a format, a lookup length and a list of entries through chained calls, and turns them
 * into a page image when build() is called. The block, adjust and key helpers all end in entry(),
 * which checks nothing, so broken pages can be described too. Building leaves the collected state
 * alone and can be repeated.
 */
#include "pagebuilder.h"

#include "codingpage/codingpage.h"
#include "coding/quispdefaults.h"

#include <cstring>

QByteArray le16(uint16_t v)
{
    // The low byte comes first whatever the host's byte order: 0x0613 becomes 13 06.
    QByteArray b(2, 0);
    b[0] = char(v & 0xFF);
    b[1] = char(v >> 8);
    return b;
}

QByteArray le32(uint32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

PageBuilder& PageBuilder::format(uint8_t format)
{
    m_format = format;
    return *this;
}

PageBuilder& PageBuilder::lookupLength(uint16_t length)
{
    m_lookupLength = length;
    return *this;
}

PageBuilder& PageBuilder::entry(uint32_t id, const QByteArray& data, int size)
{
    m_entries.append({id, data, size});
    return *this;
}

PageBuilder& PageBuilder::block(uint32_t number, uint16_t version, const QByteArray& payload)
{
    // The version is part of the entry's data, so a 10-byte payload gives an entry of 12 bytes.
    return entry(number, le16(version) + payload);
}

PageBuilder& PageBuilder::defaultBlock(uint32_t number, uint16_t version)
{
    return block(number, version, defaultPayload(number));
}

PageBuilder& PageBuilder::adjust(uint32_t id, uint8_t version, const QByteArray& payload)
{
    QByteArray header(12, char(0xFF));
    header[8] = char(version);
    return entry(id, header + payload);
}

PageBuilder& PageBuilder::key(uint32_t id, const QByteArray& bytes)
{
    return entry(id, bytes);
}

QByteArray PageBuilder::build() const
{
    QVector<KovCodingPageEntry> entries;
    // The layout entries borrow pointers into m_entries, which must stay unchanged until
    // kovCodingPage_layout() returns.
    for (const Entry& e : m_entries)
        entries.append({e.id, e.data.constData(), uint32_t(e.data.size()), e.size});
    QByteArray page(PageSize, '\0');
    kovCodingPage_layout(m_format, m_lookupLength, entries.constData(), uint32_t(entries.size()),
                         reinterpret_cast<uint8_t*>(page.data()));
    return page;
}

std::unique_ptr<uint8_t[]> PageBuilder::buildExact() const
{
    const QByteArray page = build();
    // A QByteArray keeps a terminating byte after its data, which would hide a read one byte too
    // far; this buffer has none.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[PageSize]);
    std::memcpy(buffer.get(), page.constData(), PageSize);
    return buffer;
}

QByteArray PageBuilder::defaultPayload(uint32_t block)
{
    const void* data = nullptr;
    uint32_t length = 0;
    // For a block without a default, defaultBlock() then adds an entry of the two version bytes
    // alone.
    if (jexQuispDefaults_getBuffer(block, &data, &length) != 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(data), int(length));
}
