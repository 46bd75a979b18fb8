#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace kelo::test {

// The child of `parent` named `name` (a widget, action or helper of the window, found by its object name as a tool
// would find it); fails the test when there is none.
//
//     QAction* undo = named<QAction>(window, "undo");
template <typename T>
T* named(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "the window has no " << name;
    return found;
}

} // namespace kelo::test
