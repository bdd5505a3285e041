// Prompt markup parsing on any text, in every prompt context.
#include "fuzzsupport.h"

#include "core/promptdata.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto context = static_cast<PromptContext>(data[0] % 20);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    const PromptData prompt = PromptData::parse(text, context);
    KOV_FUZZ_CHECK(prompt.mode >= FilePrompt && prompt.mode <= OffboardPrompt);
    // Markup is only ever taken away.
    KOV_FUZZ_CHECK(prompt.text.size() <= text.size() || prompt.mode == OffboardPrompt
                   || prompt.mode == AudioPrompt);
    return 0;
}
