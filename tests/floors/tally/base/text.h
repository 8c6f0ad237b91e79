#pragma once

// The ground: includes nothing.
