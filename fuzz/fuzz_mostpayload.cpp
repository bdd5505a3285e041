// Typed MOST payload reader: the first byte gives the number of fields, the next bytes choose
// each field's type, the rest is the payload. Every field is read through the meta-type dispatch
// the function-block framework uses; values that pack faithfully are written back and re-read.
#include "fuzzsupport.h"

#include "ipc/most/functionidlist.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/senderhandle.h"
#include "core/private/qtcompat_p.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <cstring>
#include <new>

namespace {

// Maps any byte to one of the 18 types: selector 30 gives 30 % 18 = 12, FunctionIdList. The table
// is filled on the first call, after LLVMFuzzerInitialize has registered the stream types, which
// matters for the entry looked up by name.
int fieldType(uint8_t selector)
{
    static const int types[] = {
        QMetaType::Bool, QMetaType::Int, QMetaType::UInt, QMetaType::LongLong,
        QMetaType::ULongLong, QMetaType::QString, QMetaType::QByteArray, QMetaType::Short,
        QMetaType::UShort, QMetaType::UChar, QMetaType::SChar,
        qMetaTypeId<SenderHandle>(), qMetaTypeId<FunctionIdList>(),
        qMetaTypeId<MostClassifiedStream>(), qMetaTypeId<MostShortByteStream>(),
        Kov::QtCompat::metaTypeId("QList<quint16>"), QMetaType::QJsonDocument, QMetaType::Double,
    };
    return types[selector % (sizeof(types) / sizeof(types[0]))];
}

// Default-constructs a value of a type known only by its id. The storage is zeroed first, so bytes
// the constructor leaves alone do not hold old heap contents. The caller owns the result and must
// pass it to destroy with the same type.
void* createZeroed(int type)
{
    const QMetaType metaType(type);
    const int size = qMax(int(metaType.sizeOf()), 1);
    void* storage = ::operator new(size_t(size));
    std::memset(storage, 0, size_t(size));
    return metaType.construct(storage, nullptr);
}

void destroy(int type, void* value)
{
    // Runs the destructor only; the memory came from operator new and is released separately
    // afterwards.
    QMetaType(type).destruct(value);
    ::operator delete(value);
}

} // namespace


extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    MostDataStream::registerCustomStreamableMetaTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Asks for 1 to 16 fields but never more than there are selector bytes. With size 4 and a
    // first byte of 5, 6 are wanted and 3 are left, so 3 fields are read from an empty payload.
    // Size 1 gives no fields.
    const std::size_t count = qMin<std::size_t>(data[0] % 16 + 1, size - 1);
    const QByteArray payload(reinterpret_cast<const char*>(data + 1 + count), int(size - 1 - count));
    MostDataStream stream(payload);
    qint64 available = stream.bytesAvailable();
    KOV_FUZZ_CHECK(available == payload.size());

    for (std::size_t i = 0; i < count; ++i) {
        const int type = fieldType(data[1 + i]);
        // Handled apart through the stream operators. Whatever was read, even from an exhausted
        // payload, must be written as text with a closing zero byte.
        if (type == QMetaType::QJsonDocument) {
            QJsonDocument document;
            stream >> document;
            QByteArray out;
            MostDataStream writer(&out);
            writer << document;
            KOV_FUZZ_CHECK(!out.isEmpty() && out.endsWith('\0'));
        } else {
            void* value = createZeroed(type);
            // The result of the read is not tested: the value left in the storage must still be
            // fit to write and destroy.
            stream.readCustomType(type, value);
            if (type == qMetaTypeId<FunctionIdList>()) {
                const FunctionIdList& list = *static_cast<const FunctionIdList*>(value);
                // However long the payload, a list may hold at most 4095 ids.
                KOV_FUZZ_CHECK(list.size() < 0x1000);
                QByteArray packed;
                MostDataStream writer(&packed);
                writer.writeCustomType(type, value);
                KOV_FUZZ_CHECK(writer.status() == MostDataStream::Ok);
                MostDataStream reader(packed);
                FunctionIdList again;
                reader >> again;
                // The lists are compared, not their bytes, so the input may have packed the same
                // ids differently from the writer.
                KOV_FUZZ_CHECK(again == list);
            } else if (type == qMetaTypeId<MostShortByteStream>()) {
                QByteArray packed;
                MostDataStream writer(&packed);
                writer.writeCustomType(type, value);
                KOV_FUZZ_CHECK(writer.status() == MostDataStream::Ok);
                MostDataStream reader(packed);
                MostShortByteStream again;
                reader >> again;
                KOV_FUZZ_CHECK(again == *static_cast<const MostShortByteStream*>(value));
            } else {
                // For the other types the value only has to be writable; neither the status nor
                // the bytes are compared.
                QByteArray out;
                MostDataStream writer(&out);
                writer.writeCustomType(type, value);
            }
            destroy(type, value);
        }
        // The read position only moves forward and never past the end.
        const qint64 now = stream.bytesAvailable();
        // Equality is allowed, since a field read at the end of the payload takes no bytes.
        KOV_FUZZ_CHECK(now >= 0 && now <= available);
        available = now;
    }
    return 0;
}
