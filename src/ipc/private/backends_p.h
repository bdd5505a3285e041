#pragma once

class MostServiceManagerPrivate;

namespace Kov::Backends {

// The back end of a new MostServiceManager: the one a test installed with
// MostServiceManagerPrivate::setFactory(), otherwise the system's (over the Vyq middleware).
// Called from the facade's constructor; the facade owns what it gets.
MostServiceManagerPrivate* createMostServiceManager();

} // namespace Kov::Backends
