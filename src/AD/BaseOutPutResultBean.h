/*
 * Holds a command's outcome as one 32-bit integer, 0 unless set; the virtual destructor lets
 * subclasses carry more.
 */
#pragma once
// The answer record of a command.
#include <cstdint>

class BaseOutPutResultBean {
public:
    BaseOutPutResultBean() = default;
    explicit BaseOutPutResultBean(int32_t result) : m_result(result) {}
    virtual ~BaseOutPutResultBean() = default;

    int32_t result() const { return m_result; }
    void setResult(int32_t r) { m_result = r; }

private:
    int32_t m_result = 0;
};
