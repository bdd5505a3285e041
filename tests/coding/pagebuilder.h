#pragma once

#include "codingpage/codingpage.h"

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <memory>

// Builds settings page images for tests, valid or broken, with the page writer stand-in's layout:
// format byte, lookup table and the entries' data.
class PageBuilder
{
public:
    static constexpr int PageSize = KOV_CODING_PAGE_SIZE;

    PageBuilder& format(uint8_t format);
    // Forces the lookup length field (otherwise 6 bytes per entry).
    PageBuilder& lookupLength(uint16_t length);
    // Any entry: id, data (the size field is the data's length unless `size` is given).
    PageBuilder& entry(uint32_t id, const QByteArray& data, int size = -1);
    // A coding block: u16 version, then the payload.
    PageBuilder& block(uint32_t number, uint16_t version, const QByteArray& payload);
    // A coding block with the catalogue's default payload.
    PageBuilder& defaultBlock(uint32_t number, uint16_t version = 0x0613);
    // The adjust block: 12-byte header (0xFF, version at byte 8), then the payload.
    PageBuilder& adjust(uint32_t id, uint8_t version, const QByteArray& payload);
    PageBuilder& key(uint32_t id, const QByteArray& bytes);

    // The 8192-byte image; data that would not fit is cut at the page's end.
    QByteArray build() const;
    // The image in a heap buffer of exactly 8192 bytes, so that AddressSanitizer sees any read
    // beyond the page.
    std::unique_ptr<uint8_t[]> buildExact() const;

    static QByteArray defaultPayload(uint32_t block);

private:
    struct Entry
    {
        uint32_t id;
        QByteArray data;
        int size; // -1: the data's length
    };
    uint8_t m_format = 1;
    int m_lookupLength = -1;
    QVector<Entry> m_entries;
};

QByteArray le16(uint16_t v);
QByteArray le32(uint32_t v);
