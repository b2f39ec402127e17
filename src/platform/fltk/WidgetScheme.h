#pragma once

namespace kestrum {

// Gives the toolkit's widgets the look of the plug-in's windows (FLTK's "gtk+" scheme), once
// per load of the toolkit, before a window is made. FLTK records the scheme for child
// processes with putenv() of a buffer of its own; a host that unloads the plug-in (and with it
// FLTK) after a dialog would keep that entry in its environment, pointing into unmapped
// memory, and crash at its next getenv. So the entry is taken out again at once: the
// environment is left as it was before (FLTK_SCHEME unset, or the value it had, now in
// memory of the C library's own).
void applyWidgetScheme();

}  // namespace kestrum
