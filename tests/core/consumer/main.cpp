// The engine-neutral speech headers come first: none of them may pull in the vendor's header.
#include <speech/dynamicvocabulary.h>
#include <speech/navigationvocabulary.h>
#include <speech/phonetizer.h>
#include <speech/prompter.h>
#include <speech/prompterbackend.h>
#include <speech/recognizer.h>
#include <speech/staticvocabulary.h>
#ifdef NUANCE_NATP_API_H
#error "an engine-neutral speech header includes the vendor's header"
#endif

#include <coding/codingquery.h>
#include <contextdatabase/contact.h>
#include <core/language.h>

int main()
{
    Contact contact;
    contact.setName(QStringLiteral("Ann"));
    const Contact copy(contact);
    const bool ok = convertLanguageIdToIso(Language_de_DE) == "de_DE" && copy.name() == contact.name()
        && flagToId(0) != 0 && sizeof(Recognizer) > 0;
    return ok ? 0 : 1;
}
