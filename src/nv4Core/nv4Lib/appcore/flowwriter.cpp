#include "flowwriter.h"

FlowWriter::FlowWriter()
{
    m_pool.setMaxThreadCount(1);
    // Kept while idle: an ended thread would take its warm connection along.
    m_pool.setExpiryTimeout(-1);
}

FlowWriter::~FlowWriter()
{
    waitForDone();
}

void FlowWriter::waitForDone()
{
    m_pool.waitForDone();
}
