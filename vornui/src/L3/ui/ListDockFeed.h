#pragma once

namespace proxy {
class VornSupervisorProxyClient;
}

namespace ui {

namespace widget {
class CustomModelViewDock;
}

// A list dock follows the supervisor proxy's feed: changes and removals of its kind reach its
// models, and after a reconnect or a gap that could not be filled it fetches its list again.
// The client speaks from its own threads, so every connection is queued with the dock as
// context: a dock that goes takes its connections with it.
void followProxyFeed(proxy::VornSupervisorProxyClient* client, widget::CustomModelViewDock* dock,
                     bool jobs);

} // namespace ui
