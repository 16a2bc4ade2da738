#pragma once

namespace corvanelle {

// The two independent guards that keep a rendered page from reaching the network. Both are on
// in the product; tests switch off one at a time to show that the other still holds alone.
struct RenderGuards {
    // The engine refuses loads of remote URLs from local content (the page's own scheme).
    bool engineRefusesRemoteLoads = true;
    // Our interceptor blocks every request outside the page's own scheme and inline data.
    bool blockRequests = true;
};

} // namespace corvanelle
