// Word-list extraction of the online search on any XML document: the text it gives is always
// normalised (no leading, trailing or doubled white space), is found only below the one
// "result" element, and is made of the text of its "w" elements in document order. The reply
// reading lets no document through whose elements nest deeper than its limit.
#include "fuzzsupport.h"

#include "context/strategies/googlelocalsearchstrategy.h"

#include <QDomDocument>

namespace {

// How deep elements nest in a document, walked without recursion.
int elementDepth(const QDomDocument& document)
{
    int deepest = 0;
    int depth = 0;
    QDomNode node = document.firstChild();
    while (!node.isNull()) {
        if (node.isElement())
            deepest = qMax(deepest, ++depth);
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        // Leave the node, and each ancestor that has no further sibling.
        for (;;) {
            if (node.isElement())
                --depth;
            if (!node.nextSibling().isNull()) {
                node = node.nextSibling();
                break;
            }
            node = node.parentNode();
            if (node.isNull() || node.isDocument()) {
                node = QDomNode();
                break;
            }
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = (KovFuzz::quietQt(), true);
    Q_UNUSED(quiet);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QDomDocument document;
    const bool accepted = GoogleLocalSearchStrategy::setReplyContent(document, bytes);
    // Inputs are small (max_len), so the DOM parser alone is safe here.
    QDomDocument plain;
    if (plain.setContent(bytes)) {
        if (elementDepth(plain) > GoogleLocalSearchStrategy::MaximumReplyDepth)
            KOV_FUZZ_CHECK(!accepted);
    } else {
        KOV_FUZZ_CHECK(!accepted);
    }
    if (!accepted)
        return 0;
    KOV_FUZZ_CHECK(elementDepth(document) <= GoogleLocalSearchStrategy::MaximumReplyDepth);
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
