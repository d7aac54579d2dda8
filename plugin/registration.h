// Registration of the plug-in's menu entries with the host.
#pragma once

namespace plugin {

// Registers the three menu entries, in order, each with the real 9.0 and the integer 1.
void ADD_PLUGINS();

}  // namespace plugin
