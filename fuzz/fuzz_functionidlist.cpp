// Packed function-id list reader on any bytes: the list it yields is bounded (a run may not
// start before the previous one ends), strictly ascending from 0, and packs back to a list that
// reads the same.
#include "fuzzsupport.h"

#include "ipc/most/functionidlist.h"
#include "ipc/most/mostdatastream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), int(size));
    MostDataStream stream(payload);
    FunctionIdList list;
    stream >> list;
    KOV_FUZZ_CHECK(stream.atEnd());

    // Ids are distinct values below 0xFFF.
    KOV_FUZZ_CHECK(list.size() <= 0xFFF);
    KOV_FUZZ_CHECK(list.isEmpty() || list.first() == 0);
    for (int i = 1; i < list.size(); ++i)
        KOV_FUZZ_CHECK(list.at(i) > list.at(i - 1) && list.at(i) < 0xFFF);

    QByteArray packed;
    MostDataStream writer(&packed);
    writer << list;
    KOV_FUZZ_CHECK(writer.status() == MostDataStream::Ok);
    // Two 12-bit values per run boundary pair: never more bytes than the input held.
    KOV_FUZZ_CHECK(packed.size() <= payload.size() + 2);
    MostDataStream reader(packed);
    FunctionIdList again;
    reader >> again;
    KOV_FUZZ_CHECK(again == list);
    return 0;
}
