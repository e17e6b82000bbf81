ardour { ["type"] = "dsp", name = "Nivola Test Capture", category = "Utility", license = "GPL-3.0",
         author = "Nivola", description = "Passes audio through; while Arm is on, records one second of stereo from the first sample that is not silent." }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
	return { { ["type"] = "input", name = "Arm", min = 0, max = 1, default = 0, toggled = true } }
end

local length = 0
local recorded = 0
local started = false

-- Shared memory: left channel, right channel, then a flag that is 1 once the take is complete.
function dsp_init (sample_rate)
	length = math.floor (sample_rate)
	self:shmem ():allocate (2 * length + 1)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, 2 do
		if not ins[c]:sameinstance (outs[c]) then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	local shared = self:shmem ():to_float (0):array ()
	if CtrlPorts:array ()[1] <= 0.5 then
		started = false
		recorded = 0
		shared[2 * length + 1] = 0
		return
	end
	if recorded >= length then return end
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	for s = 1, n_samples do
		if not started and (left[s] ~= 0 or right[s] ~= 0) then started = true end
		if started and recorded < length then
			recorded = recorded + 1
			shared[recorded] = left[s]
			shared[length + recorded] = right[s]
		end
	end
	if recorded >= length then shared[2 * length + 1] = 1 end
end
