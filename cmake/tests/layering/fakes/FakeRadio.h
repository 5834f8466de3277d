/*
 * Defines an empty struct, with no state or behaviour to rely on.
 */
#pragma once

struct FakeRadio
{
};
