#pragma once
// A measuring aid for the window benchmark (scripts/bench-window): built only
// with the CMake option MF_STALL_PROBE, and off unless the environment
// variable MF_STALL_PROBE names a file. It then writes one line
// per observation to that file, times in milliseconds since the epoch:
//
//   ready <t>                    the event loop answered after a window was shown
//   input <t> key|press|release  an input event reached the program
//   stall <t> <ms>               the event loop did not answer for <ms> from <t>
//                                (every slice over 2 ms: the timer's own period
//                                of 1 ms is in it)
//   drawn <t>                    a window had repainted what changed by <t>
//   changed <t>                  the text of the output box (a plain text box
//                                named "output") changed
//   widget <t> <x> <y> <w> <h> <class> <text>
//                                where a button, a chooser or a card is on the screen
//                                (written once at ready, for clicking them)
//
// The event loop is watched with a timer of one millisecond: a tick that comes
// late means that the loop was busy with a
// handler, a layout or a paint all that time, which is what the user feels.
class QApplication;

namespace mf::app {

void install_stall_probe(QApplication& app);

} // namespace mf::app
