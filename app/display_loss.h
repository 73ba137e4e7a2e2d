// The end of the program when its X display goes away (the server died or
// the connection broke).  Xlib's own handler calls exit, whose handlers go
// back into freeglut and the GL library, which may be inside a call of its
// own and then blocks for ever on its lock; the program ends at once
// instead: what it has written flushed, one line on standard error, exit
// status 1, and no exit handler run.
#pragma once

// Makes the loss of the current GL context's display end the program as
// above wherever it shows: in any Xlib call, on a write to the dead
// connection (see keep_on_broken_pipes), while a dialog is waited for, or
// when one has ended.  Call once, after the first window is made.
void end_on_display_loss();

// Makes a write on a broken pipe fail instead of ending the program: the
// dead X socket then ends it as above, while what goes to a standard
// output or error whose reader has gone (vexlor | head -1) is dropped and
// the session goes on.  Call first thing in main.
void keep_on_broken_pipes();

// Ends the program as above when the connection has gone; returns at once
// otherwise.  It neither reads nor writes on the connection, so that long
// work making no X call (the random experiment's trials) can ask between
// steps.
void end_if_display_lost();
