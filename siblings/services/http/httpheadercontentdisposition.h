// The value of a "Content-Disposition" header, in our stand-in for libKovServices. Include as
// "services/http/httpheadercontentdisposition.h".
//
// fromLine("form-data; name=\"AudioData\"; filename=\"a.wav\"") reads the disposition type and
// the parameters "name", "filename" and "size"; a value that cannot be read gives the empty
// default value. The file name is kept exactly as sent: it is outside input, so a user must not
// take it as a path. A plain value type.
#pragma once

#include "services/kovservices_export.h"

#include <QByteArray>

class KOVSERVICES_EXPORT HttpHeaderContentDisposition
{
public:
    static const QByteArray HeaderName; // "Content-Disposition"

    HttpHeaderContentDisposition();
    explicit HttpHeaderContentDisposition(const QByteArray& type, const QByteArray& name = QByteArray(),
                                          const QByteArray& fileName = QByteArray(),
                                          const QByteArray& size = QByteArray());

    QByteArray type() const { return m_type; }
    QByteArray name() const { return m_name; }
    QByteArray fileName() const { return m_fileName; }
    QByteArray size() const { return m_size; }
    bool isEmpty() const { return m_type.isEmpty(); }

    static HttpHeaderContentDisposition fromLine(const QByteArray& value);
    QByteArray toLine() const;

    // Disposition type (without regard to case) and name equal; with `mainParametersOnly` false
    // the file name and size must be equal too.
    bool compare(const HttpHeaderContentDisposition& other, bool mainParametersOnly) const;

private:
    QByteArray m_type;
    QByteArray m_name;
    QByteArray m_fileName;
    QByteArray m_size;
};
