#pragma once

// One function per area; each makes a host's usual calls of that area's public API.
void coreCalls();
void speechCalls();
void contextDatabaseCalls();
void contextCalls();
void mostCalls();
void codingCalls();
