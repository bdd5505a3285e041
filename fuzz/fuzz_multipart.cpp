// Multipart reader on any bytes: the input's first line is the reply's Content-Type, the rest
// its body. Every part read must be a piece of the body, every header value must read back the
// same from its own written form, and each part's data is written into a file of a generated
// name under a temporary root and read back.
#include "fuzzsupport.h"

#include "services/http/httpheadercontentdisposition.h"
#include "services/http/httpheadercontenttype.h"
#include "services/http/httpmultipart.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = (KovFuzz::quietQt(), true);
    Q_UNUSED(quiet);
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int lineEnd = input.indexOf('\n');
    if (lineEnd < 0)
        return 0;
    HttpData reply;
    reply.setStatusCode(200);
    reply.headers().insert("content-type", input.left(lineEnd));
    reply.setBody(input.mid(lineEnd + 1));

    const auto parsed = HttpMultiPart::fromData(reply);
    if (!parsed.first) {
        KOV_FUZZ_CHECK(parsed.second.parts().isEmpty());
        return 0;
    }
    const QList<HttpMultiPart::HttpPart> parts = parsed.second.parts();
    KOV_FUZZ_CHECK(!parts.isEmpty() && parts.size() <= HttpMultiPart::MaximumParts);

    static const QString root = KovFuzz::scratchPath(QStringLiteral("parts"));
    QDir().mkpath(root);
    int index = 0;
    int named = 0;
    for (const HttpMultiPart::HttpPart& part : parts) {
        KOV_FUZZ_CHECK(reply.body().contains(part.data()));
        const auto type = part.headers().get<HttpHeaderContentType>();
        const auto disposition = part.headers().get<HttpHeaderContentDisposition>();
        KOV_FUZZ_CHECK(HttpHeaderContentType::fromLine(type.toLine()).toLine() == type.toLine());
        KOV_FUZZ_CHECK(HttpHeaderContentDisposition::fromLine(disposition.toLine()).toLine() == disposition.toLine());
        KOV_FUZZ_CHECK(disposition.compare(disposition, false) && type.compare(type, false));
        part.headers().check(HttpHeaderContentDisposition("form-data", "AudioData"));
        part.headers().check(HttpHeaderContentType("application/octet-stream"));
        if (!disposition.name().isEmpty())
            ++named;

        // The sent file name is never used as a path: the file gets a name of ours.
        const QString path = root + QStringLiteral("/audio_%1.raw").arg(index++);
        QFile file(path);
        KOV_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        KOV_FUZZ_CHECK(file.write(part.data()) == part.data().size());
        file.close();
        KOV_FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == part.data());
        file.remove();
    }
    int selected = 0;
    for (const QByteArray& name : {QByteArray("Payload"), QByteArray("AudioData")})
        selected += parsed.second.getParts(name).size();
    KOV_FUZZ_CHECK(selected <= named);
    KOV_FUZZ_CHECK(QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    return 0;
}
