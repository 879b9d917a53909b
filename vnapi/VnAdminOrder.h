/*
 * Extends an order with the data of an administrative request: whom it concerns, a password, a
 * method, a group, workers and configuration. fields() presents the base order's fields first and
 * then its own ten, so one visitor handles the whole record.
 */
#pragma once

#include "VnConfigHash.h"
#include "VnOrder.h"
#include "VnStringList.h"

// An administrative order, such as registering a worker password. Its value and
// user name share the numbers 2 and 3 with the order's text and action; the
// wire types tell them apart.
class VnAdminOrder : public VnRecord<VnAdminOrder, VnOrder>
{
public:
    VN_RECORD(189, "admin_order")

    int32_t value() const { return m_value; }
    const VnString& userName() const { return m_userName; }
    void setUserName(const VnString& name) { m_userName = name; }
    const VnString& userDomain() const { return m_userDomain; }
    void setUserDomain(const VnString& domain) { m_userDomain = domain; }
    const VnString& password() const { return m_password; }
    void setPassword(const VnString& password) { m_password = password; }
    // The lists and the configuration are handed out as mutable references, so callers fill them
    // in place; there are no setters for them.
    VnStringList& userList() { return m_userList; }
    VnStringList& workers() { return m_workers; }
    VnConfigHash& config() { return m_config; }
    const VnString& method() const { return m_method; }
    const VnString& group() const { return m_group; }

    template<class F> void fields(F& field)
    {
        // The base numbers its fields separately, so a new field here must differ in number or
        // wire type from those of VnOrder too.
        VnOrder::fields(field);
        field(2, "value", m_value);
        field(3, "user_name", m_userName);
        field(4, "user_domain", m_userDomain);
        field(5, "user_list", m_userList);
        field(6, "method", m_method);
        field(7, "group", m_group);
        field(8, "config", m_config);
        // The password goes to the visitor through vnSecret, unlike the plain strings around it.
        field(9, "password", vnSecret(m_password));
        field(10, "workers", m_workers);
    }

private:
    int32_t m_value = 0;
    VnString m_userName;
    VnString m_userDomain;
    VnStringList m_userList;
    VnString m_method;
    VnString m_group;
    VnConfigHash m_config;
    VnString m_password;
    VnStringList m_workers;
};
