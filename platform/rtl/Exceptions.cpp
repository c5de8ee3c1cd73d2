/*
 * Throws the runtime's integer error exceptions with their standard messages.
 */
#include "platform/rtl/Exceptions.h"

void RaiseDivByZero() { throw EDivByZero(SDivByZero); }

void RaiseIntOverflow() { throw EIntOverflow(SIntOverflow); }
