#include <core/language.h>

int main()
{
    return convertLanguageIdToIso(Language_de_DE) == "de_DE" ? 0 : 1;
}
