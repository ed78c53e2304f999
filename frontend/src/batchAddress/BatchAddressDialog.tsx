// "Assign addresses": the selected cameras get addresses from a range, one
// camera at a time, each found again at its new address before the next.
// The preview shows the plan (and which addresses are skipped, and why)
// before anything is sent; the first wrong password stops the batch, so one
// typo costs one camera a failed attempt, never a lock-out of them all. The
// password lives in this dialog's state only: it is gone when it closes.
import { useEffect, useMemo, useRef, useState } from "react";
import {
  Box,
  Button,
  FormControlLabel,
  Radio,
  RadioGroup,
  Switch,
  Table,
  TableBody,
  TableCell,
  TableHead,
  TableRow,
  Typography,
} from "@mui/material";
import { useTranslation } from "react-i18next";
import { logFailure, useBackend } from "../bridge/bridge";
import type { Camera } from "../camera/camera";
import { PopUp } from "../components/PopUp";
import { primarySubtag, type Translate } from "../i18n/i18n";
import { DEFAULT_GATEWAY, DEFAULT_NETMASK, gatewayProblem } from "../ipChange/IpChangeDialog";
import { IpAddressInput, PasswordInput, submitOnEnter } from "../ipChange/inputs";
import { orderCameras, planBatch, unprobedAddresses, type BatchOrder, type PlanLine } from "./plan";
import { REPORT_FILE_NAME, reportCsv, summarise } from "./report";
import { awaitVerdict, runBatch, type BatchStep, type RowState } from "./run";

// How long a change may take to give its verdict before it counts as unanswered.
export const VERDICT_LIMIT_MS = 15_000;

const ORDERS: BatchOrder[] = ["selection", "serial", "name", "address"];
const radioColour = { "&.Mui-checked": { color: "brelm.main" } };

type Phase = "input" | "running" | "finished";

// A row's state in words; `now` counts a block's seconds down.
export function stateText(t: Translate, row: RowState, now: number): string {
  switch (row.state) {
    case "not_verified":
      return t("batch_address_state_not_verified", { ip: row.lastIp === "" ? "–" : row.lastIp });
    case "failed":
      if (row.reason === "blocked")
        return t("batch_address_state_failed_blocked", { time: String(Math.max(0, Math.ceil(((row.blockedUntil ?? now) - now) / 1000))) });
      return t(`batch_address_state_failed_${row.reason}`);
    default:
      return t(`batch_address_state_${row.state}`);
  }
}

function skipText(t: Translate, line: Extract<PlanLine, { kind: "skipped" }>): string {
  return t(`batch_address_skipped_${line.reason}`);
}

export function BatchAddressDialog({
  cameras,
  listAddresses,
  onClose,
}: {
  cameras: readonly Camera[];
  listAddresses: readonly string[];
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation();
  const backend = useBackend();
  const [dhcp, setDhcp] = useState(false);
  const [first, setFirst] = useState("");
  const [mask, setMask] = useState(() => cameras.find((c) => c.netMask !== "")?.netMask ?? DEFAULT_NETMASK);
  const [gateway, setGateway] = useState("");
  const [password, setPassword] = useState("");
  const [order, setOrder] = useState<BatchOrder>("selection");
  const [probed, setProbed] = useState<ReadonlySet<string>>(new Set());
  const [linkInUse, setLinkInUse] = useState<ReadonlySet<string>>(new Set());
  const [unchecked, setUnchecked] = useState<ReadonlySet<string>>(new Set());
  const [probing, setProbing] = useState(false);
  const [phase, setPhase] = useState<Phase>("input");
  const [steps, setSteps] = useState<BatchStep<Camera>[]>([]);
  const [rows, setRows] = useState<RowState[]>([]);
  const [now, setNow] = useState(() => Date.now());
  const cancelled = useRef(false);

  // Closed while running: the batch stops before its next camera.
  useEffect(
    () => () => {
      cancelled.current = true;
    },
    [],
  );

  const ordered = useMemo(() => orderCameras(cameras, order), [cameras, order]);
  const plan = useMemo(
    () => planBatch({ cameras: ordered, dhcp, firstAddress: first, netmask: mask, gateway, listAddresses, linkInUse }),
    [ordered, dhcp, first, mask, gateway, listAddresses, linkInUse],
  );
  const toProbe = useMemo(() => (plan.problem ? [] : unprobedAddresses(plan, probed)), [plan, probed]);

  // The link is asked about every address the plan would hand out, one
  // question at a time; an address found in use moves the plan on, and the
  // addresses it moves to are asked about in turn.
  useEffect(() => {
    if (phase !== "input" || probing || toProbe.length === 0) return;
    const asked = toProbe.slice(0, 256);
    setProbing(true);
    backend
      .probeAddresses(asked)
      .then((use) => ({ inUse: use?.inUse ?? [], unchecked: use?.unchecked ?? [] }))
      .catch(() => ({ inUse: [] as string[], unchecked: asked }))
      .then((use) => {
        setProbed((p) => new Set([...p, ...asked]));
        if (use.inUse.length > 0) setLinkInUse((s) => new Set([...s, ...use.inUse]));
        if (use.unchecked.length > 0) setUnchecked((s) => new Set([...s, ...use.unchecked]));
        setProbing(false);
      });
  }, [backend, phase, probing, toProbe]);

  // A blocked camera's seconds count down.
  const blocked = rows.some((r) => r.state === "failed" && r.blockedUntil !== undefined && r.blockedUntil > now);
  useEffect(() => {
    if (!blocked) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [blocked]);

  const gatewayIssue = dhcp ? undefined : gatewayProblem(gateway, first, mask);
  const canStart =
    phase === "input" &&
    cameras.length > 0 &&
    plan.problem === undefined &&
    plan.missing === 0 &&
    gatewayIssue === undefined &&
    password !== "" &&
    !probing &&
    toProbe.length === 0;

  const start = () => {
    if (!canStart) return;
    const planned = plan.lines.flatMap((l) => (l.kind === "camera" ? [{ camera: l.camera, address: l.address }] : []));
    setSteps(planned);
    setRows(planned.map(() => ({ state: "waiting" })));
    setPhase("running");
    cancelled.current = false;
    void runBatch(planned, {
      change: ({ camera, address }) =>
        awaitVerdict(
          (handler) => backend.EventsOn("SendError", handler),
          () =>
            backend.changeIPAddress(
              camera.serialNumber,
              camera.id,
              dhcp,
              dhcp ? camera.ip : address,
              dhcp ? camera.netMask || DEFAULT_NETMASK : mask,
              dhcp || gateway === "" ? DEFAULT_GATEWAY : gateway,
              password,
            ),
          VERDICT_LIMIT_MS,
        ),
      findAgain: ({ camera, address }) =>
        backend.findCameraAt(camera.serialNumber, address).then((f) => ({ found: Boolean(f?.found), ip: f?.ip ?? "" })),
      now: () => Date.now(),
      cancelled: () => cancelled.current,
      update: (i, row) => {
        setNow(Date.now());
        setRows((rs) => rs.map((r, j) => (j === i ? row : r)));
      },
    }).then(() => setPhase("finished"));
  };

  const saveReport = () => {
    const language = primarySubtag(i18n.language) === "de" ? "de" : "en";
    const text = reportCsv(
      steps.map((s, i) => ({ camera: s.camera, address: s.address, row: rows[i]! })),
      language,
      {
        headers: (["serial", "name", "current", "new", "state", "time"] as const).map((c) => t(`batch_address_column_${c}`)),
        state: (row) => stateText(t, row, Date.now()),
        dhcp: "DHCP",
      },
    );
    void backend.saveFile(text, REPORT_FILE_NAME, [{ DisplayName: t("list_export_file_type"), Pattern: "*.csv" }]).catch(logFailure("Saving the report"));
  };

  const summary = summarise(rows);
  const header = (
    <TableHead>
      <TableRow>
        <TableCell>{t("batch_address_column_name")}</TableCell>
        <TableCell>{t("batch_address_column_serial")}</TableCell>
        <TableCell>{t("batch_address_column_current")}</TableCell>
        <TableCell>{t("batch_address_column_new")}</TableCell>
        {phase === "input" ? null : <TableCell>{t("batch_address_column_state")}</TableCell>}
      </TableRow>
    </TableHead>
  );

  let table;
  if (phase === "input") {
    table = (
      <Table size="small" data-testid="batch-preview" aria-label={t("batch_address_preview")}>
        {header}
        <TableBody>
          {plan.lines.map((l) =>
            l.kind === "camera" ? (
              <TableRow key={l.camera.id} data-testid="batch-preview-camera">
                <TableCell>{l.camera.name}</TableCell>
                <TableCell>{l.camera.serialNumber}</TableCell>
                <TableCell>{l.camera.ip}</TableCell>
                <TableCell>{l.address === "" ? "DHCP" : l.address}</TableCell>
              </TableRow>
            ) : (
              <TableRow key={`skip-${l.address}`} data-testid="batch-preview-skipped" sx={{ "& td": { color: "#555" } }}>
                <TableCell colSpan={3}>{skipText(t, l)}</TableCell>
                <TableCell sx={{ textDecoration: "line-through" }}>{l.address}</TableCell>
              </TableRow>
            ),
          )}
        </TableBody>
      </Table>
    );
  } else {
    table = (
      <Table size="small" data-testid="batch-progress" aria-label={t("batch_address_progress")}>
        {header}
        <TableBody>
          {steps.map((s, i) => (
            <TableRow key={s.camera.id} data-testid="batch-row" data-state={rows[i]?.state}>
              <TableCell>{s.camera.name}</TableCell>
              <TableCell>{s.camera.serialNumber}</TableCell>
              <TableCell>{s.camera.ip}</TableCell>
              <TableCell>{s.address === "" ? "DHCP" : s.address}</TableCell>
              <TableCell>{rows[i] ? stateText(t, rows[i], now) : null}</TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    );
  }

  const form = (
    <Box sx={{ display: "flex", flexWrap: "wrap", columnGap: 3, rowGap: 1, mb: 1 }} onKeyDown={submitOnEnter(start)}>
      <FormControlLabel
        sx={{ width: "100%" }}
        control={<Switch color="brelm" checked={dhcp} onChange={(e) => setDhcp(e.target.checked)} />}
        label={t("batch_address_dhcp")}
      />
      {dhcp ? null : (
        <>
          <Box>
            <Typography component="label">{t("batch_address_first")}</Typography>
            <IpAddressInput value={first} onChange={setFirst} ariaLabel={t("batch_address_first")} autoFocus />
          </Box>
          <Box>
            <Typography component="label">{t("netmask")}</Typography>
            <IpAddressInput value={mask} onChange={setMask} hideLabel ariaLabel={t("netmask")} />
          </Box>
          <Box>
            <Typography component="label">{t("ip_change_gateway")}</Typography>
            <IpAddressInput
              value={gateway}
              onChange={setGateway}
              hideLabel
              warning={gatewayIssue === "ip_change_gateway_outside_subnet" ? gatewayIssue : undefined}
              ariaLabel={t("ip_change_gateway")}
            />
          </Box>
        </>
      )}
      <Box sx={{ width: "100%" }}>
        <Typography component="label">{t("camera_password")}</Typography>
        <PasswordInput onChange={setPassword} hint=" " ariaLabel={t("camera_password")} />
      </Box>
      <RadioGroup
        row
        aria-label={t("batch_address_order")}
        value={order}
        onChange={(e) => setOrder(e.target.value as BatchOrder)}
      >
        <Typography sx={{ alignSelf: "center", mr: 2 }}>{t("batch_address_order")}</Typography>
        {ORDERS.map((o) => (
          <FormControlLabel key={o} value={o} control={<Radio size="small" sx={radioColour} />} label={t(`batch_address_order_${o}`)} />
        ))}
      </RadioGroup>
    </Box>
  );

  const problem =
    plan.problem !== undefined && !(plan.problem === "first_address" && first === "")
      ? t(`batch_address_problem_${plan.problem}`)
      : plan.missing > 0 && plan.problem === undefined
        ? t("batch_address_missing", { count: plan.missing })
        : undefined;

  const buttons =
    phase === "input" ? (
      <>
        <Button variant="contained" color="gray" disableElevation onClick={onClose}>
          {t("cancel")}
        </Button>
        <Box sx={{ flex: 1 }} />
        <Button variant="contained" color="brelm" disableElevation sx={{ color: "#ffffff" }} disabled={!canStart} onClick={start}>
          {t("batch_address_start", { count: cameras.length })}
        </Button>
      </>
    ) : phase === "running" ? (
      <>
        <Box sx={{ flex: 1 }} />
        <Button
          variant="contained"
          color="gray"
          disableElevation
          disabled={cancelled.current}
          onClick={() => {
            cancelled.current = true;
            setNow(Date.now());
          }}
        >
          {t("batch_address_cancel_run")}
        </Button>
      </>
    ) : (
      <>
        <Button variant="outlined" color="brelm" onClick={saveReport}>
          {t("batch_address_save_report")}
        </Button>
        <Box sx={{ flex: 1 }} />
        <Button variant="contained" color="gray" disableElevation onClick={onClose}>
          {t("close")}
        </Button>
      </>
    );

  return (
    <PopUp
      open
      title={t("batch_address_title", { count: cameras.length })}
      onClose={phase === "running" ? undefined : onClose}
      width={800}
      height={600}
      buttons={buttons}
    >
      {phase === "input" ? form : null}
      <Box aria-live="polite" data-testid="batch-status" sx={{ minHeight: 24, mb: 1 }}>
        {phase === "input" && problem ? (
          <Typography color="error" data-testid="batch-problem">
            {problem}
          </Typography>
        ) : null}
        {phase === "input" && probing ? <Typography>{t("batch_address_probing")}</Typography> : null}
        {phase === "input" && unchecked.size > 0 && !dhcp ? (
          <Typography data-testid="batch-unchecked">{t("batch_address_unchecked")}</Typography>
        ) : null}
        {phase === "finished" ? (
          <Typography sx={{ fontWeight: "bold" }} data-testid="batch-summary">
            {t("batch_address_summary", summary)}
          </Typography>
        ) : null}
      </Box>
      {table}
    </PopUp>
  );
}
