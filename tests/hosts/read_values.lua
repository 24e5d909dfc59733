-- Opens a saved session, prints the values of the first plug-in on its first track as
-- lines "value INDEX VALUE" (the parameters Ardour's Lua reaches), then saves it again so
-- that the plug-in's own state is written anew. Arguments: session folder, session name.
local dir, name = arg[1], arg[2]

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend: is hide-dummy-backend off?")
backend:set_sample_rate(48000)
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")

local s = load_session(dir, name)
assert(s, "cannot load the session")
local proc
for route in s:get_tracks():iter() do
  proc = route:nth_plugin(0)
  break
end
assert(proc and not proc:isnil(), "no plug-in on the track")

local insert = proc:to_insert()
local plugin = insert:plugin(0)
local n = 0
for port = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_input(port) and plugin:parameter_is_control(port) then
    print(string.format("value %d %.9g", n, ARDOUR.LuaAPI.get_plugin_insert_param(insert, n, false)))
    n = n + 1
  end
end

s:save_state("", false, false, false, false, false)
close_session()
