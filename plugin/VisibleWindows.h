// Whether the calling thread shows a window: a model made on such a thread (the host's
// user-interface thread) gets an event queue there, so that latency reports and program changes
// from other threads reach it on that thread.
#pragma once

bool threadHasVisibleWindow();
// Gives the framework the probe; every entry point calls it before it builds a model.
void installVisibleWindowProbe();
