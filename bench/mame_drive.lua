-- What the side-by-side benchmarks give mame through its Lua plug-in
-- interface (-autoboot_script): BENCH_TYPE typed once BASIC is up (3 emulated
-- seconds), then RUN; or the binary BENCH_CODE written to 0x7000 and started
-- there at the first second.
local text, code = os.getenv("BENCH_TYPE"), os.getenv("BENCH_CODE")
local done = false
emu.register_frame_done(function()
  if done then return end
  local t = manager.machine.time.seconds
  if text and t >= 3 then
    done = true
    manager.machine.natkeyboard.in_use = true
    manager.machine.natkeyboard:post(text .. "\nRUN\n")
  elseif code and t >= 1 then
    done = true
    local cpu = manager.machine.devices[":maincpu"]
    local f = io.open(code, "rb")
    local bytes = f:read("*a")
    f:close()
    local space = cpu.spaces["program"]
    for k = 1, #bytes do space:write_u8(0x7000 + k - 1, bytes:byte(k)) end
    cpu.state["PC"].value = 0x7000
  end
end)
