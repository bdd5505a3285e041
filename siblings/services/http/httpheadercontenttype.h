// The value of a "Content-Type" header, in our stand-in for libKovServices. Include as
// "services/http/httpheadercontenttype.h".
//
// fromLine("application/json; charset=UTF-8") reads the media type and its parameters; a value
// that cannot be read (no media type, an unclosed quote, a parameter given twice, a control
// character) gives the empty default value. A plain value type.
#pragma once

#include "services/kovservices_export.h"

#include <QByteArray>

class KOVSERVICES_EXPORT HttpHeaderContentType
{
public:
    static const QByteArray HeaderName; // "Content-Type"

    HttpHeaderContentType();
    explicit HttpHeaderContentType(const QByteArray& mediaType, const QByteArray& charset = QByteArray());

    QByteArray mediaType() const { return m_mediaType; }
    QByteArray charset() const { return m_charset; }
    // The "boundary" parameter of a multipart body.
    QByteArray boundary() const { return m_boundary; }
    void setBoundary(const QByteArray& boundary) { m_boundary = boundary; }
    bool isEmpty() const { return m_mediaType.isEmpty(); }

    static HttpHeaderContentType fromLine(const QByteArray& value);
    // "type/subtype", then "; charset=..." and "; boundary=..." when set.
    QByteArray toLine() const;

    // Media type and character set equal (both without regard to case); with
    // `mainParametersOnly` false the boundary must be equal too.
    bool compare(const HttpHeaderContentType& other, bool mainParametersOnly) const;

private:
    QByteArray m_mediaType;
    QByteArray m_charset;
    QByteArray m_boundary;
};
