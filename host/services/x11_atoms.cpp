#include "host/services/x11_atoms.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <cstring>

namespace host {

xcb_atom_t internedAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    static QBasicMutex lock;
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    {
        const QMutexLocker locked(&lock);
        if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    }
    const auto r =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, onlyIfExists, quint16(std::strlen(name)), name), nullptr));
    const xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    if (atom != XCB_ATOM_NONE) {
        const QMutexLocker locked(&lock);
        known.insert(key, atom);
    }
    return atom;
}

bool windowManagerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = internedAtom(c, "_NET_SUPPORTED", true);
    if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
    const auto r =
        reply(xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r || r->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted) return true;
    return false;
}

}  // namespace host
