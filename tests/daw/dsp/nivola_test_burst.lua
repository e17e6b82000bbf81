ardour { ["type"] = "dsp", name = "Nivola Test Burst", category = "Utility", license = "GPL-3.0",
         author = "Nivola", description = "Replaces its input with silence; each rising edge of Trigger starts one short stereo tone burst." }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
	return { { ["type"] = "input", name = "Trigger", min = 0, max = 1, default = 0, toggled = true } }
end

local rate = 48000
local length = 0
local position = -1
local triggered = false

function dsp_init (sample_rate)
	rate = sample_rate
	length = math.floor (sample_rate / 100)
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	if ctrl[1] > 0.5 then
		if not triggered then triggered = true; position = 0 end
	else
		triggered = false
	end
	for c = 1, 2 do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			local v = 0
			if position >= 0 and position + s - 1 < length then
				v = 0.5 * math.sin (2 * math.pi * 1000 * (position + s - 1) / rate)
			end
			out[s] = v
		end
	end
	if position >= 0 then
		position = position + n_samples
		if position >= length then position = -1 end
	end
end
