#pragma once

#include <QAbstractState>

#include <utility>

namespace Kov {

// A new transition of type T, made from `args` and leading to `target`: what the transitions'
// create() functions do. The caller adds it to the source state, which then owns it.
template <class T, class... Args>
T* transitionTo(QAbstractState* target, Args&&... args)
{
    T* transition = new T(std::forward<Args>(args)...);
    transition->setTargetState(target);
    return transition;
}

} // namespace Kov
