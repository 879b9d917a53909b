#pragma once

// Root of every class of the farm client library.
class VnBase
{
public:
    virtual ~VnBase() = default;
    // The wire class id of the concrete class.
    virtual int classId() const = 0;
};
