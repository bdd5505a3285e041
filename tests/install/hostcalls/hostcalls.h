#pragma once

// One function per area; each makes a host's usual calls of that area's public API.
void coreCalls();
void speechCalls();
void contextDatabaseCalls();
void contextCalls();
void mostCalls();
void codingCalls();
// The containers of the public value types, each called as the container it is.
void valueTypeCalls();
