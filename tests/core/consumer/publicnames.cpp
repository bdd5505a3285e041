// Host code written against the libraries' public names, as a host writes it: it has to compile
// against the installed headers exactly as it stands.
#include <core/navigationcontext.h>

int main()
{
    // The names of the navigation database values are free functions of the core library.
    QString (*const updateDataName)(DatabaseVersionResult::TypeOfUpdateData) = &convert;
    const bool ok = updateDataName(DatabaseVersionResult::AdditionalContent) == QLatin1String("AdditionalContent")
        && convert(DatabaseVersionResult::Dxs) == QLatin1String("Dxs")
        && convert(DatabaseVersionResult::Remove) == QLatin1String("Remove");
    return ok ? 0 : 1;
}
