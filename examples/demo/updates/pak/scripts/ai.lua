-- patrol route of the harbour guard
local route = { {0,0}, {64,0}, {64,64} }
return route
