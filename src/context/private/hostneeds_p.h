#pragma once

// What the context manager needs from its host besides the result: the sibling services'
// address book and call lists, and the host's speech manager. A strategy that finds one missing
// goes on without it; the host learns once what is missing and how it provides it.

namespace Kov {

enum class HostNeed {
    AddressBook,  // PimService, registered with ServiceFactory
    CallLists,    // MobileOfficeController, registered with ServiceFactory
    SpeechManager // ContextManager::setSpeechManager()
};

// Logs, once per process for each need, a warning that begins with `function` (the caller's
// Q_FUNC_INFO) and names what is missing and the call that provides it. Any thread.
void warnMissing(HostNeed need, const char* function);

} // namespace Kov
