#pragma once

class ContextManager;
class ContextManagerPrivate;
class NavigationStrategy;
class NavigationStrategyAbstractPrivate;

namespace Kov::Backends {

// The manager's private object of the cars we build for: every strategy and harvester in the
// fixed order.
ContextManagerPrivate* createContextManager(ContextManager* manager);
// The navigation back end of the system settings' navigation variant, or null for a variant
// without navigation.
NavigationStrategyAbstractPrivate* createNavigationStrategy(NavigationStrategy* strategy);

} // namespace Kov::Backends
