// Word-list extraction of the online search on any XML document: the text it gives is always
// normalised (no leading, trailing or doubled white space), is found only below the one
// "result" element, and is made of the text of its "w" elements in document order.
#include "fuzzsupport.h"

#include "context/strategies/googlelocalsearchstrategy.h"

#include <QDomDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = (KovFuzz::quietQt(), true);
    Q_UNUSED(quiet);
    QDomDocument document;
    if (!document.setContent(QByteArray(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    const QString words = GoogleLocalSearchStrategy::extractWordList(document);
    KOV_FUZZ_CHECK(words == words.simplified());
    if (words.isEmpty())
        return 0;
    const QDomNodeList results = document.documentElement().elementsByTagName(QStringLiteral("result"));
    KOV_FUZZ_CHECK(results.size() == 1);
    QString allWords;
    const QDomNodeList w = results.at(0).toElement().elementsByTagName(QStringLiteral("w"));
    for (int i = 0; i < w.size(); ++i)
        allWords += w.at(i).toElement().text() + QLatin1Char(' ');
    // Every word of the result comes from the text of some "w" element.
    // Without white space, the result is a run of the words' text in document order.
    const QString letters = allWords.simplified().remove(QLatin1Char(' '));
    KOV_FUZZ_CHECK(letters.contains(QString(words).remove(QLatin1Char(' '))));
    return 0;
}
