// Date expressions of weather inquiries, seen from any cluster date of this century.
#include "fuzzsupport.h"

#include "context/strategies/weatherstrategy.h"

#include <QDate>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parsers log on almost any bad input, so the handler goes in before the first run.
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes, high one first, pick one of the 36525 days from 2000-01-01 to 2099-12-31; bytes
    // 01 00 give day 256, 2000-09-13.
    const QDate cluster = QDate(2000, 1, 1).addDays((data[0] << 8 | data[1]) % 36525);
    const QString expression = QString::fromUtf8(reinterpret_cast<const char*>(data) + 2, int(size - 2));

    const QDate date = WeatherStrategy::resolveDate(expression, cluster);
    KOV_FUZZ_CHECK(date.isValid());
    KOV_FUZZ_CHECK(date == cluster || date.year() >= 2000);
    const QString text = WeatherStrategy::toSlotText(date);
    KOV_FUZZ_CHECK(text.endsWith("T00:00:00"));
    // Above year 9999 the date no longer fills exactly ten characters, so the round trip is
    // skipped.
    if (date.year() <= 9999)
        KOV_FUZZ_CHECK(QDate::fromString(text.left(10), Qt::ISODate) == date);
    return 0;
}
