#pragma once

// Registers a device function block of this process on the simulated MOST service, lets a
// remote device ask it for its function list and prints the request and the reply byte for
// byte. Runs in the calling thread's event loop (the application's); returns 0, or 1 when the
// service did not register the block or no reply came.
int runMostShow();
