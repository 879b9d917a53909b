#pragma once

namespace cache {

// An entry of the cache manager; the owner of a category decides when to load and unload.
class ICacheable
{
public:
    virtual ~ICacheable() = default;
    virtual void load() = 0;
    virtual void unload() = 0;
};

} // namespace cache
