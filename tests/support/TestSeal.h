#pragma once

// Every test executable made by vorn_add_test links TestSeal.cpp (one made with add_executable
// gets it from vorn_seal_test(target), cmake/VornTesting.cmake), which seals the process
// before main() runs: a private folder holds its HOME, XDG folders, runtime folder, vn.conf and
// PostgreSQL socket folder, and every farm port the client library, the proxy client and the
// workers would use by default is one closed loopback port that this process holds bound and
// never listens on. Nothing a test did not start itself can answer it: not a supervisor on the
// default address, not discovery, not a database, not the user's X display or session bus.
//
// A test that starts its own farm points the client at it as before (VN_CONFIG_DIR, the proxy
// ports); child processes inherit the sealed environment, and a child that is itself a sealed
// test executable keeps its parent's seal instead of making a new one. A test that names a
// supervisor host and opens the central preference store gives the store the test cluster's
// port (testcluster::pointStoreAt): the store's own default port is not sealed.

namespace testseal {

// The private folder of this test process (its HOME is folder()/home); empty when unsealed.
const char* folder();

// The closed loopback port that every default farm port of this process points at.
int closedPort();

// Removes this process's seal and forgets it, for a test that is about to replace itself by
// exec (which skips the clean-up at exit): the new image seals itself afresh.
void release();

} // namespace testseal
