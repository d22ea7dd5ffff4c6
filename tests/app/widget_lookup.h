#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdlib>

// The widget a user would see under `name` in `root`. Tests reach the window's widgets this way, as
// a user does, never through its members; a missing widget ends the test at once.
template <class T>
T* widget(const QObject* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget named %s", name);
    return found;
}
