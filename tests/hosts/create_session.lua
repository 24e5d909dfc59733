-- Builds a session for the host tests and saves it: a stereo track holding one recorded
-- take (the test overwrites its files), the plug-in on that track, and the settings asked
-- for. Arguments: session folder, session name, plug-in type ("LV2" or "VST3"), its URI or
-- name, a settings file and the seconds to record. The settings file holds lines
-- "set INDEX VALUE" and "ramp INDEX FROM TO" in the host's units of the plug-in's
-- parameters; a ramp runs over the whole take.
local dir, name, kind, id, settings, seconds = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber(arg[6])

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend: is hide-dummy-backend off?")
-- Whatever the device records is overwritten by the test.
backend:set_device_name("Sine Sweep")
backend:set_sample_rate(48000)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")

local s = create_session(dir, name, 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()

-- A track plays only a region, and headless Ardour cannot import one: record a take.
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record(false)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(seconds)
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
-- The take's files and region appear once the butler has finished the capture.
sleep(1)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
s:disable_record(false, false)

local first, last
for r in track:playlist():region_list():iter() do
  local ar = r:to_audioregion()
  -- The comparison needs the take as it is, without the default fades.
  ar:set_fade_in_active(false)
  ar:set_fade_out_active(false)
  first = r:position():samples()
  last = first + r:length():samples()
  print(string.format("take %d %d", first, r:length():samples()))
end
assert(first, "recording made no take")

local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local proc = ARDOUR.LuaAPI.new_plugin(s, id, types[kind], "")
assert(not proc:isnil(), "Ardour does not know the plug-in " .. id)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in did not fit the track")

for line in io.lines(settings) do
  local verb, index, a, b = line:match("^(%a+) (%d+) (%S+) ?(%S*)$")
  index = tonumber(index)
  if verb == "set" then
    assert(ARDOUR.LuaAPI.set_processor_param(proc, index, tonumber(a)), "cannot set parameter " .. index)
  elseif verb == "ramp" then
    local al, cl = ARDOUR.LuaAPI.plugin_automation(proc, index)
    assert(not al:isnil(), "parameter " .. index .. " cannot be automated")
    cl:add(Temporal.timepos_t(first), tonumber(a), false, true)
    cl:add(Temporal.timepos_t(last), tonumber(b), false, true)
    proc:to_insert():to_automatable()
        :automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, index), false)
        :set_automation_state(ARDOUR.AutoState.Play)
  end
end

print(string.format("latency %d", proc:to_insert():signal_latency()))
s:save_state("", false, false, false, false, false)
close_session()
