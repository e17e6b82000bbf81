-- Run by ardour_session.sh through ardour7-lua, once per step:
--   save:   a new session with a stereo track (tone burst -> Nivola -> capture); checks the reverb
--           tail, chooses a program, edits two parameters, renders, saves the session.
--   reopen: loads that session in a new process; checks the edited values and that the render
--           matches the one made before saving; then a program change followed by an edit, at once
--           and after one audio cycle.
-- Prints "<step> passed" when every check of the step held.

local step, sessionDir, renderFile = arg[1], arg[2], arg[3]
local sessionName = "nivola"
local savedProgram, otherProgram = "47 - Wide Hall Return", "02 - Intimate Vocal"
local editedDepth, editedWidth = 0.8, 0.3
-- Wet width of "02 - Intimate Vocal", normalised: the default 1 of 0 to 1.6.
local otherProgramWidth = 0.625
local cycles = 32

local failures = 0

local function check (ok, what)
	print ((ok and "ok   " or "FAIL ") .. what)
	if not ok then failures = failures + 1 end
end

local function near (a, b) return math.abs (a - b) < 1e-4 end

-- The session's processors: the burst source, Nivola and the capture, in signal order.
local function chain (track)
	return { burst = track:nth_plugin (0), nivola = track:nth_plugin (1), capture = track:nth_plugin (2) }
end

local function parameterIndex (proc, label)
	local plugin = proc:to_insert ():plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then return i end
	end
	error ("no parameter " .. label)
end

local function value (proc, label)
	return ARDOUR.LuaAPI.get_processor_param (proc, parameterIndex (proc, label))
end

local function set (proc, label, v)
	ARDOUR.LuaAPI.set_processor_param (proc, parameterIndex (proc, label), v)
end

local function waitCycles (n)
	ARDOUR.LuaAPI.wait_for_process_callback (n, 5000)
end

local function chooseProgram (proc, name)
	local plugin = proc:to_insert ():plugin (0)
	local preset = plugin:preset_by_label (name)
	check (preset ~= nil and plugin:load_preset (preset), "the host offers and loads program " .. name)
end

-- One second of Nivola's stereo output after a 10 ms tone burst, from its first sample that is not
-- silent. Nivola is deactivated and activated first so that every render starts from silence.
local function render (c)
	local rate = Session:nominal_sample_rate ()
	ARDOUR.LuaAPI.set_processor_param (c.burst, 0, 0)
	ARDOUR.LuaAPI.set_processor_param (c.capture, 0, 0)
	c.nivola:deactivate ()
	waitCycles (4)
	c.nivola:activate ()
	waitCycles (4)
	ARDOUR.LuaAPI.set_processor_param (c.capture, 0, 1)
	ARDOUR.LuaAPI.set_processor_param (c.burst, 0, 1)

	local shared = c.capture:to_insert ():plugin (0):to_luaproc ():shmem ()
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local samples
	repeat
		waitCycles (8)
		samples = shared:to_float (0):array ()
	until samples[2 * rate + 1] == 1 or ARDOUR.LuaAPI.monotonic_time () - started > 10e6
	check (samples[2 * rate + 1] == 1, "a render completes")

	local take = {}
	for i = 1, 2 * rate do take[i] = samples[i] end
	ARDOUR.LuaAPI.set_processor_param (c.capture, 0, 0)
	return take, rate
end

local function rms (take, from, to)
	local sum = 0
	for i = from, to do sum = sum + take[i] * take[i] end
	return math.sqrt (sum / (to - from + 1))
end

local function writeRender (take)
	local file = assert (io.open (renderFile, "wb"))
	for i = 1, #take do file:write (string.pack ("<f", take[i])) end
	file:close ()
end

local function readRender ()
	local file = assert (io.open (renderFile, "rb"))
	local bytes = file:read ("a")
	file:close ()
	local take = {}
	for i = 1, #bytes // 4 do take[i] = string.unpack ("<f", bytes, 4 * i - 3) end
	return take
end

local function saveStep ()
	check (create_session (sessionDir, sessionName, 48000) ~= nil, "a new session")
	local track = Session:new_audio_track (2, 2, nil, 1, "Source", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ()
	local processors = {
		ARDOUR.LuaAPI.new_luaproc (Session, "Nivola Test Burst"),
		ARDOUR.LuaAPI.new_plugin (Session, "Nivola", ARDOUR.PluginType.VST3, ""),
		ARDOUR.LuaAPI.new_luaproc (Session, "Nivola Test Capture"),
	}
	for i, proc in ipairs (processors) do
		check (not proc:isnil () and track:add_processor_by_index (proc, i - 1, nil, true) == 0,
		       "processor " .. i .. " added to the stereo track")
	end
	local c = chain (track)
	check (c.nivola:display_name () == "Nivola", "Nivola sits between the burst and the capture")

	local take, rate = render (c)
	local burst, tail = rms (take, 1, rate // 10), rms (take, 3 * rate // 10, rate)
	local rightTail = rms (take, rate + 3 * rate // 10, 2 * rate)
	print (string.format ("render at Init: first 0.1 s rms %.6f, 0.3 s to 1 s rms %.6f (left) %.6f (right)",
	                      burst, tail, rightTail))
	check (tail > 1e-5 and rightTail > 1e-5 and tail < burst, "a reverb tail follows the burst in both channels")

	chooseProgram (c.nivola, savedProgram)
	waitCycles (8)
	set (c.nivola, "Depth", editedDepth)
	set (c.nivola, "Wet width", editedWidth)
	waitCycles (cycles)
	print (string.format ("before saving: Depth %.4f, Wet width %.4f", value (c.nivola, "Depth"), value (c.nivola, "Wet width")))
	check (near (value (c.nivola, "Depth"), editedDepth) and near (value (c.nivola, "Wet width"), editedWidth),
	       "the edits hold after the program change")

	writeRender ((render (c)))
	Session:save_state ("", false, false, false, false, false)
	close_session ()
end

local function reopenStep ()
	check (load_session (sessionDir, sessionName) ~= nil, "the saved session loads")
	local track = Session:route_by_name ("Source"):to_track ()
	local c = chain (track)
	waitCycles (cycles)

	local depth, width = value (c.nivola, "Depth"), value (c.nivola, "Wet width")
	print (string.format ("reopened: Depth %.4f, Wet width %.4f", depth, width))
	check (near (depth, editedDepth) and near (width, editedWidth), "the reopened session holds the edited values")

	local before, after = readRender (), render (c)
	local largest = 0
	for i = 1, #before do largest = math.max (largest, math.abs (before[i] - after[i])) end
	print (string.format ("render after reopening differs from the one before saving by at most %.3g", largest))
	check (#before == #after and largest < 1e-3, "the reopened session renders as before saving")

	-- Another program than the current one: choosing the current program again changes nothing.
	chooseProgram (c.nivola, otherProgram)
	set (c.nivola, "Depth", editedDepth)
	waitCycles (cycles)
	depth, width = value (c.nivola, "Depth"), value (c.nivola, "Wet width")
	print (string.format ("program then an edit at once, %d cycles later: Depth %.4f, Wet width %.4f", cycles, depth, width))
	check (near (depth, editedDepth) and near (width, otherProgramWidth), "an edit made at once after a program change stays")

	-- The plug-in tells the host the program's values again once a block has run; an edit made just
	-- after that block must stay all the same.
	chooseProgram (c.nivola, savedProgram)
	waitCycles (1)
	set (c.nivola, "Depth", editedDepth)
	waitCycles (cycles)
	depth = value (c.nivola, "Depth")
	print (string.format ("program, one cycle, then an edit, %d cycles later: Depth %.4f", cycles, depth))
	check (near (depth, editedDepth), "an edit made one cycle after a program change stays")
	close_session ()
end

if step == "save" then saveStep () elseif step == "reopen" then reopenStep () else error ("unknown step " .. tostring (step)) end

if failures == 0 then print (step .. " passed") end
