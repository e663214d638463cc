#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace host {

// An xcb reply, freed as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// The atom named `name`, interned once per process: each interning is a round
// trip to the X server, and the window's placement and activation ask for the
// same few names again and again. With `onlyIfExists`, XCB_ATOM_NONE when the
// server has no such atom yet (not remembered: it may come to exist).
xcb_atom_t internedAtom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

// Whether the window manager lists `wanted` among the hints it supports
// (_NET_SUPPORTED on the root window); false without a window manager.
bool windowManagerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted);

}  // namespace host
